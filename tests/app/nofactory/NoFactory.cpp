// A shared library named like the controller library but without its factory.
extern "C" int LenscoreLookalike()
{
    return 42;
}
