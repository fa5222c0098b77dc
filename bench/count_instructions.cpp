// A TCG plugin for qemu-i386 (plugin API version 1, qemu 7.2) that counts
// the instructions a program executes, and among them the costly classes
// on the x87 path: control-word loads (fldcw) and stores (fnstcw/fstcw),
// divisions, and x87 loads and stores. At exit it prints one line to
// standard error:
//   counts: instructions N fldcw N fnstcw N divisions N x87-loads N x87-stores N
// Debian ships no header for the plugin API, so the few functions used are
// declared here as qemu's documentation gives them. Counting is exact and
// free of the emulator's timing, and each counter is a plain inline add:
// the program runs under one vCPU (qemu-user, one thread).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 = 0 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *tb, size_t idx);
char *qemu_plugin_insn_disas(const struct qemu_plugin_insn *insn);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op, void *ptr,
                                              uint64_t imm);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn *insn, enum qemu_plugin_op op,
                                                void *ptr, uint64_t imm);

__attribute__((visibility("default"))) extern const int qemu_plugin_version;
const int qemu_plugin_version = 1;

enum { INSTRUCTIONS, FLDCW, FNSTCW, DIVISIONS, X87_LOADS, X87_STORES, CLASSES };
const char* const NAMES[CLASSES] = {"instructions", "fldcw", "fnstcw", "divisions", "x87-loads",
                                           "x87-stores"};
uint64_t counts[CLASSES];

/* The mnemonic of a disassembled instruction ("fldcw", "fistpl"). */
void mnemonic_of(const char *text, char *out, size_t room)
{
    size_t n = 0;
    while (*text == ' ') {
        ++text;
    }
    while (text[n] != '\0' && text[n] != ' ' && n + 1 < room) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

int starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

/* The costly class of an instruction, or -1. */
int class_of(const char *m)
{
    if (starts_with(m, "fldcw")) {
        return FLDCW;
    }
    if (starts_with(m, "fnstcw") || starts_with(m, "fstcw")) {
        return FNSTCW;
    }
    if (starts_with(m, "div") || starts_with(m, "idiv") || starts_with(m, "fdiv") || starts_with(m, "fidiv")) {
        return DIVISIONS;
    }
    if (starts_with(m, "fld") || starts_with(m, "fild")) {
        return X87_LOADS;
    }
    if (starts_with(m, "fst") || starts_with(m, "fist")) {
        return X87_STORES;
    }
    return -1;
}

void on_translation(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &counts[INSTRUCTIONS], n);
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        char* text = qemu_plugin_insn_disas(insn);
        char m[32];
        mnemonic_of(text == NULL ? "" : text, m, sizeof m);
        free(text);
        const int kind = class_of(m);
        if (kind >= 0) {
            qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &counts[kind], 1);
        }
    }
}

void on_exit_of_program(qemu_plugin_id_t id, void *userdata)
{
    (void)id;
    (void)userdata;
    fprintf(stderr, "counts:");
    for (int c = 0; c < CLASSES; ++c) {
        fprintf(stderr, " %s %llu", NAMES[c], (unsigned long long)counts[c]);
    }
    fprintf(stderr, "\n");
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t *info,
                                                               int argc, char **argv)
{
    (void)info;
    (void)argc;
    (void)argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
    qemu_plugin_register_atexit_cb(id, on_exit_of_program, NULL);
    return 0;
}

} // extern "C"
