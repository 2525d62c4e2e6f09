# Empty dependencies file for filterio.
# This may be replaced when dependencies are built.
