# Empty dependencies file for mox.
# This may be replaced when dependencies are built.
