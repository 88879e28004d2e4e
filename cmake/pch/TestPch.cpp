// The target that compiles the test programs' precompiled header (TestPch.h).
int main()
{
    return 0;
}
