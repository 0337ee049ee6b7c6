// Placeholder entry until the windows exist.
int main() { return 0; }
