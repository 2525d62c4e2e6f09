/* square returns n times n; total adds the first n entries of from. */
int square(int n)
{
  int r;
  r = n * n;
  return r;
}

int total(int *from, int n)
{
  int s;
  int k;
  s = 0;
  for (k = 0; k < n; k = k + 1) {
    s = s + from[k];
  };
  return s;
}
