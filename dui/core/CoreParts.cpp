#include "dui/core/CoreParts.h"

DuiCoreParts& DuiCorePartMakers() {
    // A function's own object, so it exists before the first control file sets its maker.
    static DuiCoreParts parts;
    return parts;
}
