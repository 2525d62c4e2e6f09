file(REMOVE_RECURSE
  "libmoxlib.a"
)
