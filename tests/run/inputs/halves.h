// Included by fault_in_include.vkt.
int part(int whole, int parts)
{
  int r;
  r = 0;
  if (parts >= 0)
    r = whole / parts;
  return r;
}
