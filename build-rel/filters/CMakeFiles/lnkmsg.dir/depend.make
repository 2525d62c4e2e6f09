# Empty dependencies file for lnkmsg.
# This may be replaced when dependencies are built.
