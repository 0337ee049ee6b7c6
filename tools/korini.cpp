// Placeholder until the settings tool exists.
int main() { return 0; }
