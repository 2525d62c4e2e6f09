file(REMOVE_RECURSE
  "libfilterio.a"
)
