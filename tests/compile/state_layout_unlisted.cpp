// A record with a field its layout list leaves out must not compile: CTest builds this
// file twice, once with the field listed (it must compile, so the include paths and the
// macro are sound) and once without (it must fail).
#include "app/state_layout.h"

struct Sample
{
    u32 count;
    u8 flag;
    u8 added;  // sits in padding: the record's size does not change
    f32 width;
};

#ifdef LIST_EVERY_FIELD
StateRecord(Sample, count, flag, added, width)
#else
StateRecord(Sample, count, flag, width)
#endif

static_assert(StateRecordHash<Sample>() != 0, "the hash is computed at compile time");
