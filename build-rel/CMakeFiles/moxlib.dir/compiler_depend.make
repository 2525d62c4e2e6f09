# Empty compiler generated dependencies file for moxlib.
# This may be replaced when dependencies are built.
