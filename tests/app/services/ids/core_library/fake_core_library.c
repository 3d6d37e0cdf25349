/* A stand-in for the optional native core library, with rules of its own that differ from the
 * application's so a test can tell who answered. Built twice: with all three exports, and without
 * pv_generate_session_password (PV_FAKE_WITHOUT_PASSWORD). PV_FAKE_CORE_PASSWORD selects a faulty
 * password answer: "zero", "negative", "overflow", "bad_utf8" or "seven". */
#include <stdlib.h>
#include <string.h>

const char* pv_core_version(void)
{
    return "fake-core 1.0";
}

/* 0 for IDs ending in 0, 2 (also "not valid") for IDs ending in 9, 1 for everything else. */
int pv_validate_pv_id(const char* id)
{
    const size_t n = strlen(id);
    if (n == 0) return 0;
    if (id[n - 1] == '0') return 0;
    if (id[n - 1] == '9') return 2;
    return 1;
}

#ifndef PV_FAKE_WITHOUT_PASSWORD
int pv_generate_session_password(char* out, int capacity)
{
    const char* mode = getenv("PV_FAKE_CORE_PASSWORD");
    if (capacity != 7) return -1;
    if (!mode) {
        memcpy(out, "Lib0pw", 6);
        return 6;
    }
    if (strcmp(mode, "zero") == 0) return 0;
    if (strcmp(mode, "negative") == 0) return -3;
    if (strcmp(mode, "overflow") == 0) {
        memset(out, 'x', (size_t)capacity);
        return capacity + 5;
    }
    if (strcmp(mode, "bad_utf8") == 0) {
        memcpy(out, "ab\xc3", 3);
        return 3;
    }
    if (strcmp(mode, "seven") == 0) {
        memcpy(out, "1234567", 7);
        return 7;
    }
    return -1;
}
#endif
