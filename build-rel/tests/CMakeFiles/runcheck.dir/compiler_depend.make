# Empty compiler generated dependencies file for runcheck.
# This may be replaced when dependencies are built.
