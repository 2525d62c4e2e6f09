# Empty dependencies file for asmmsg.
# This may be replaced when dependencies are built.
