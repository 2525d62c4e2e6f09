# Empty dependencies file for caserun.
# This may be replaced when dependencies are built.
