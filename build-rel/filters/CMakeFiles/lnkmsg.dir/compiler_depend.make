# Empty compiler generated dependencies file for lnkmsg.
# This may be replaced when dependencies are built.
