// Writes the records of the codec libraries ImgLib loads when first needed
// (imglib/system/lazy_library.h) as a C++ source file: each library's soname and
// every function ImgLib's objects call in it. With --entries it also writes,
// for x86-64, an entry of each function's name jumping through a slot, and
// the code that binds the slots at the first call; a reference to a
// library's data (which no entry can stand for) then stops the build. The
// names come from nm, so a new call needs no list kept by hand; which format
// or operation calls a library is told by hand, in the tables that check
// them.
//
//   lazy_stubs OUT.cpp [--entries] --objects OBJECT... --libraries LIBRARY.so...
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct Symbol {
    std::string name;
    char type;
};

// The name and type of each symbol nm prints for the command (the lines
// that name an object file have neither).
bool ReadSymbols(const std::string& command, std::vector<Symbol>* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        char name[4000], type[8];
        if (std::sscanf(line, "%3999s %7s", name, type) != 2 || std::strlen(type) != 1) continue;
        std::string symbol = name;
        symbol = symbol.substr(0, symbol.find('@')); // the version
        out->push_back({symbol, type[0]});
    }
    return pclose(pipe) == 0;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string Soname(const std::string& library) {
    FILE* pipe = popen(("objdump -p " + Quoted(library)).c_str(), "r");
    if (!pipe) return {};
    char line[4096], name[4000];
    std::string soname;
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, " SONAME %3999s", name) == 1) soname = name;
    pclose(pipe);
    return soname;
}

struct Library {
    std::string soname;
    std::vector<std::string> functions;
};

// The binder every entry's first call goes through, with the library in r10
// and the slot index in r11, before the callee has seen its arguments: the
// argument registers (rax carries the vector count of a variadic call) are
// kept around ILLazyBind and the call goes on to the bound function.
constexpr const char* kEnter = R"(asm(R"-(
    .pushsection .text
    .p2align 4
ILLazyEnter:
    pushq %rbp
    movq %rsp, %rbp
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $136, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r10, %rdi
    movl %r11d, %esi
    call ILLazyBind
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $136, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    popq %rbp
    jmp *%r11
    .popsection
)-");
)";

// The slots, one per function, first pointing at a stub that passes its
// index to the binder; the entries jump through them.
void WriteEntries(FILE* out, const Library& library, const char* n) {
    std::fprintf(out,
                 "asm(R\"(\n"
                 "    .pushsection .data\n"
                 "    .balign 8\n"
                 "ILLazySlots%s:\n",
                 n);
    for (size_t i = 0; i < library.functions.size(); ++i)
        std::fprintf(out, "    .quad .LILBind%s_%zu\n", n, i);
    std::fputs("    .text\n", out);
    for (size_t i = 0; i < library.functions.size(); ++i) {
        const char* name = library.functions[i].c_str();
        std::fprintf(out,
                     "    .globl %s\n    .hidden %s\n    .type %s, @function\n"
                     "%s:\n    jmp *ILLazySlots%s+%zu(%%rip)\n"
                     ".LILBind%s_%zu:\n    movl $%zu, %%r11d\n    jmp .LILEnter%s\n",
                     name, name, name, name, n, i * 8, n, i, i, n);
    }
    std::fprintf(out,
                 ".LILEnter%s:\n    leaq ILLazy%s(%%rip), %%r10\n    jmp ILLazyEnter\n"
                 "    .popsection\n)\");\n",
                 n, n);
}

// Each library's records are named by the library's place.
void Write(FILE* out, const std::vector<Library>& libraries, bool entries) {
    std::fputs(
        "// Written by imglib/generate/lazy_stubs.cpp; do not edit.\n"
        "#include \"imglib/system/lazy_library.h\"\n\n",
        out);
    std::string list;
    for (size_t l = 0; l < libraries.size(); ++l) {
        const Library& library = libraries[l];
        if (library.functions.empty()) continue;
        const std::string id = std::to_string(l);
        const char* n = id.c_str();
        std::fprintf(out, "static const char* const kNames%s[] = {\n", n);
        for (const std::string& name : library.functions)
            std::fprintf(out, "    \"%s\",\n", name.c_str());
        std::fputs("};\n", out);
        if (entries)
            std::fprintf(out,
                         "extern \"C\" __attribute__((visibility(\"hidden\"))) void* "
                         "ILLazySlots%s[];\n",
                         n);
        std::fprintf(out,
                     "extern \"C\" {\n"
                     "__attribute__((visibility(\"hidden\"))) ILLazyLibrary "
                     "ILLazy%s = {\"%s\", kNames%s, %zu, %s%s};\n"
                     "}\n",
                     n, library.soname.c_str(), n, library.functions.size(),
                     entries ? "ILLazySlots" : "nullptr", entries ? n : "");
        if (entries) WriteEntries(out, library, n);
        std::fputs("\n", out);
        list += "&ILLazy" + id + ", ";
    }
    std::fprintf(out, "ILLazyLibrary* const ILLazyLibraries[] = {%snullptr};\n", list.c_str());
    if (entries) std::fputs(kEnter, out);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> objects, libraryPaths;
    std::vector<std::string>* list = nullptr;
    bool entries = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--entries")) {
            entries = true;
        } else if (!std::strcmp(argv[i], "--objects")) {
            list = &objects;
        } else if (!std::strcmp(argv[i], "--libraries")) {
            list = &libraryPaths;
        } else if (list) {
            list->push_back(argv[i]);
        }
    }
    if (argc < 2 || objects.empty()) return 2;

    std::vector<Symbol> symbols;
    std::string command = "nm -P -g --quiet";
    for (const std::string& object : objects)
        command += " " + Quoted(object);
    if (!ReadSymbols(command, &symbols)) return 1;
    std::set<std::string> defined, called;
    for (const Symbol& symbol : symbols)
        (symbol.type == 'U' ? called : defined).insert(symbol.name);

    std::vector<Library> libraries;
    std::set<std::string> taken;
    int result = 0;
    for (const std::string& path : libraryPaths) {
        Library library{Soname(path), {}};
        std::vector<Symbol> exported;
        if (library.soname.empty() ||
            !ReadSymbols("nm -D -P --defined-only " + Quoted(path), &exported)) {
            std::fprintf(stderr, "lazy_stubs: cannot read %s\n", path.c_str());
            return 1;
        }
        for (const Symbol& symbol : exported) {
            if (!called.count(symbol.name) || defined.count(symbol.name) ||
                !taken.insert(symbol.name).second)
                continue;
            if (symbol.type == 'T' || symbol.type == 'W' || symbol.type == 'i') {
                library.functions.push_back(symbol.name);
            } else if (entries) {
                std::fprintf(stderr,
                             "lazy_stubs: %s of %s is data, which ImgLib cannot use "
                             "from a library loaded on first call\n",
                             symbol.name.c_str(), path.c_str());
                result = 1;
            }
        }
        libraries.push_back(std::move(library));
    }
    if (result != 0) return result;
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    Write(out, libraries, entries);
    return std::fclose(out) == 0 ? 0 : 1;
}
