// Does nothing: under wine, the time of starting and ending a Windows program.
int main() { return 0; }
