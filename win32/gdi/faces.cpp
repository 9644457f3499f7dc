// The built-in faces by scale, as gdi/face.h lists the scales.
#include "win32/gdi/face.h"

namespace win32::gdi {

// The extern matters: a const object at namespace scope is otherwise private to its own source
// file.
extern const Face kRegularFace_1, kRegularFace_5_4, kRegularFace_3_2, kRegularFace_7_4, kRegularFace_2,
    kRegularFace_5_2, kRegularFace_3, kRegularFace_4;
extern const Face kBoldFace_1, kBoldFace_5_4, kBoldFace_3_2, kBoldFace_7_4, kBoldFace_2, kBoldFace_5_2,
    kBoldFace_3, kBoldFace_4;

// The position is the scale's index, so the order must match the list of scales. A missing entry
// would compile and leave a null pointer at the end.
const Face* const kRegularFaces[kBuiltInScaleCount] = {&kRegularFace_1, &kRegularFace_5_4, &kRegularFace_3_2,
                                                       &kRegularFace_7_4, &kRegularFace_2, &kRegularFace_5_2,
                                                       &kRegularFace_3, &kRegularFace_4};
// Same order as the regular table, so one index serves both.
const Face* const kBoldFaces[kBuiltInScaleCount] = {&kBoldFace_1, &kBoldFace_5_4, &kBoldFace_3_2, &kBoldFace_7_4,
                                                    &kBoldFace_2, &kBoldFace_5_2, &kBoldFace_3, &kBoldFace_4};

}  // namespace win32::gdi
