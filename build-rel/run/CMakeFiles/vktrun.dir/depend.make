# Empty dependencies file for vktrun.
# This may be replaced when dependencies are built.
