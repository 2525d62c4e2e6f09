file(REMOVE_RECURSE
  "libvktrunlib.a"
)
