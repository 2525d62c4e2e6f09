# Empty compiler generated dependencies file for doscheck.
# This may be replaced when dependencies are built.
