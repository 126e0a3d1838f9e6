// The description document rides in the ELF module file as its own section,
// .gmpxml, so that a host can read it without running the module's code.
// (The Windows build carries it as resource "GMPXML" 1 instead.)
__asm__(".pushsection .gmpxml,\"a\",@progbits\n"
        ".incbin \"" QV_DESCRIPTION_DOCUMENT "\"\n"
        ".popsection\n");
