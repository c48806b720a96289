// One header of a module, named by HEADER, included by a source outside every
// module with the include path that a program has (tests/layout.cmake): a face
// compiles, and any other header of a module is not found.
#include HEADER
