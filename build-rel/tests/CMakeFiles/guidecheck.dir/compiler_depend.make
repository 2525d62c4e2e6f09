# Empty compiler generated dependencies file for guidecheck.
# This may be replaced when dependencies are built.
