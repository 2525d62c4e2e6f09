/* Returns n multiplied by itself; for example, 7 gives 49. */
int square(int n)
{
  return n * n;
}
