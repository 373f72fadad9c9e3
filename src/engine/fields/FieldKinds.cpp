/*
 * Turns a kind of finding about fields into text, once as words for people and once as the fixed
 * name used in JSON. Both are plain switches without state, and a kind with no case gets an empty
 * text rather than an error.
 */
#include "FieldKinds.h"

namespace FieldKinds {

QString words(Finding::Kind kind) {
    switch (kind) {
    case Finding::Kind::ModeDiffers:
        return QStringLiteral("mode");
    case Finding::Kind::OwnerDiffers:
        return QStringLiteral("owner");
    case Finding::Kind::MtimeDiffers:
        return QStringLiteral("modification time");
    case Finding::Kind::LinkTargetDiffers:
        return QStringLiteral("link target");
    case Finding::Kind::LinkKindDiffers:
        return QStringLiteral("being a link");
    case Finding::Kind::HardLinksDiffer:
        return QStringLiteral("hard links");
    case Finding::Kind::XattrsDiffer:
        return QStringLiteral("extended attributes");
    case Finding::Kind::AclDiffers:
        return QStringLiteral("ACL");
    case Finding::Kind::HolesDiffer:
        return QStringLiteral("holes");
    // A kind about a missing field ends here too, since it names no difference. Because of this
    // default, a compiler's switch warning won't point out a newly added kind, so add its case
    // here and in name() by hand.
    default:
        return {};
    }
}

const char* name(Finding::Kind kind) {
    switch (kind) {
    case Finding::Kind::ModeDiffers:
        return "mode-differs";
    case Finding::Kind::OwnerDiffers:
        return "owner-differs";
    case Finding::Kind::MtimeDiffers:
        return "mtime-differs";
    case Finding::Kind::LinkTargetDiffers:
        return "link-target-differs";
    case Finding::Kind::LinkKindDiffers:
        return "link-kind-differs";
    case Finding::Kind::HardLinksDiffer:
        return "hard-links-differ";
    case Finding::Kind::XattrsDiffer:
        return "xattrs-differ";
    case Finding::Kind::AclDiffers:
        return "acl-differs";
    case Finding::Kind::HolesDiffer:
        return "holes-differ";
    // Has a name here but no words above.
    case Finding::Kind::FieldNotGiven:
        return "field-not-given";
    default:
        return "";
    }
}

} // namespace FieldKinds
