# Empty dependencies file for vktrunlib.
# This may be replaced when dependencies are built.
