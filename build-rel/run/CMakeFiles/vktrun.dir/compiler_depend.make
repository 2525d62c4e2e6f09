# Empty compiler generated dependencies file for vktrun.
# This may be replaced when dependencies are built.
