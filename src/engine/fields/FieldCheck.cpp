/*
 * Compares the metadata of paired entries from two sides, each a local folder or a manifest, and
 * words the differences as findings. The constructor works out which fields a side cannot give at
 * all, and sideFindings reports them. comparePair gathers both entries' fields, drops from the
 * comparison those that either side cannot give here, and compares the rest one by one. Hard links
 * need memory across pairs: groups are kept per side, and the keys of side 2 are stored by path
 * for compareLinks2, which therefore has to run after comparePair has met the entry.
 */
#include "FieldCheck.h"

#include "SystemNames.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/reading/FileRoutines.h"
#include "engine/trees/TreePaths.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace {

QString entryWord(const EntryFields& e) {
    if (e.isFolder()) return QStringLiteral("Folder");
    if (e.isLink()) return QStringLiteral("Link");
    return QStringLiteral("File");
}

FieldCheck::Kind kindOf(const EntryFields& e) {
    if (e.isFolder()) return FieldCheck::Kind::Folder;
    return e.isLink() ? FieldCheck::Kind::Link : FieldCheck::Kind::File;
}

// Drops the file type bits and pads to four octal digits: 0100644 gives 0644.
QString modeText(mode_t mode) {
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// The fraction is padded to nine digits, so 5 nanoseconds read .000000005 and not .5.
QString timeText(std::int64_t sec, std::uint32_t nsec) {
    return QDateTime::fromSecsSinceEpoch(sec, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(".%1").arg(nsec, 9, 10, QLatin1Char('0'));
}

QString bytesText(const std::string& bytes) {
    return quoted(FileNames::decode(bytes));
}

// Two ranges, 0 to 4096 and 8192 to 12288, give 8192 bytes of data in 2 extents.
QString layoutText(const DataLayout& layout) {
    std::uint64_t data = 0;
    for (const auto& [from, to] : layout)
        data += to - from;
    return QStringLiteral("%1 of data in %2 %3")
        .arg(formatFileSize(static_cast<qint64>(data)))
        .arg(layout.size())
        .arg(layout.size() == 1 ? QStringLiteral("extent") : QStringLiteral("extents"));
}

Finding fieldFinding(Finding::Kind kind, const FieldCheck::Pair& pair, QString text) {
    Finding f;
    f.kind = kind;
    f.path = pair.entry1.path();
    f.otherPath = pair.entry2.path();
    f.text = std::move(text);
    return f;
}

} // namespace

// Folder and leaf are joined as they are, so the folder's text must already end with its
// delimiter. Without a folder, full is the whole path.
QString FieldCheck::Where::path() const {
    if (!folder) return full;
    QString p = *folder;
    p += FileNames::qview(leaf);
    return p;
}

QString FieldCheck::Where::shown() const {
    return relativeName(path(), rootLength);
}

// The kind of the first side opens the text, so a link paired with a file reads: Link, the name,
// then a symbolic link against a file.
QString FieldCheck::kindMismatch(Kind kind1, Kind kind2, const QString& shown) {
    const auto words = [](Kind kind) -> std::pair<QString, QString> {
        switch (kind) {
        case Kind::Folder:
            return {QStringLiteral("Folder"), QStringLiteral("a folder")};
        case Kind::Link:
            return {QStringLiteral("Link"), QStringLiteral("a symbolic link")};
        case Kind::File:
            break;
        }
        return {QStringLiteral("File"), QStringLiteral("a file")};
    };
    const auto [word1, what1] = words(kind1);
    return word1 + u' ' + shown + QStringLiteral(": ") + what1 + QStringLiteral(" against ") +
           words(kind2).second;
}

Finding FieldCheck::linksNotFollowed(int side, const QString& rootText) {
    Finding f;
    f.kind = Finding::Kind::FieldNotGiven;
    f.path = rootText;
    f.text = QStringLiteral("Folder %1 cannot give what its symbolic links lead to: its manifest "
                            "does not record them")
                 .arg(side);
    return f;
}

// A local side is judged by the file system of its root, a manifest by what it records. The time
// unit ends as the coarser of the two, so one nanosecond against one second compares in seconds.
FieldCheck::FieldCheck(const FieldRequest& request, Side side1, Side side2)
    : request_(request), sides_{std::move(side1), std::move(side2)} {
    const unsigned asked = request_.fields;
    for (int i = 0; i < 2; ++i) {
        if (!sides_[i].local) {
            // What its writer was asked; another writer's, mtree's keywords at most.
            lack(i, asked & ~sides_[i].recorded.value_or(KeywordFields), 0);
            // Fields already marked above are left out, because lack would overwrite their reason
            // 0 with this error.
            lack(i, asked & sides_[i].cannotGive & ~lacking_[i], sides_[i].cannotGiveError);
            timeUnitNs_ = std::max(timeUnitNs_, sides_[i].timeUnitNs);
            continue;
        }
        systems_[i] = FileSystemsMet(asked);
        const FileSystemFields& root =
            systems_[i].root(FileNames::encode(sides_[i].rootText).toStdString());
        timeUnitNs_ = std::max(timeUnitNs_, root.timeUnitNs);
        lack(i, root.lacking, root.reason);
    }
}

// side counts from 0 here. An error of 0 stands for a manifest that does not record the field, and
// sideFindings words it so.
void FieldCheck::lack(int side, unsigned fields, int error) {
    lacking_[side] |= fields;
    for (int bit = 0; bit < FieldCount; ++bit)
        if (fields & (1u << bit)) lackReason_[side][bit] = error;
}

// Takes over which fields were already reported for each side, so notGiven stays silent about
// them.
void FieldCheck::setSaid(const Said& said) {
    reported_[0] = said[0];
    reported_[1] = said[1];
}

std::vector<Finding> FieldCheck::sideFindings() const {
    std::vector<Finding> out;
    for (int i = 0; i < 2; ++i)
        for (int bit = 0; bit < FieldCount; ++bit) {
            if (!(lacking_[i] & (1u << bit))) continue;
            Finding f;
            f.kind = Finding::Kind::FieldNotGiven;
            f.path = sides_[i].rootText;
            const int reason = lackReason_[i][bit];
            const QString why = reason ? systemErrorText(reason)
                                       : QStringLiteral("its manifest does not record them");
            f.text = QStringLiteral("Folder %1 cannot give its %2: %3")
                         .arg(i + 1)
                         .arg(FieldNames::words(Field(1u << bit)), why);
            out.push_back(std::move(f));
        }
    return out;
}

// Reports a field once per side, at the first entry that lacks it; fields the whole side lacks
// belong to sideFindings. side is 1 or 2 here, hence the - 1 in each index. The loop ends at
// HolesField, so a field with a higher bit would go unreported.
void FieldCheck::notGiven(int side, unsigned fields, int error, const QString& shown,
                          std::vector<Finding>& findings) {
    fields &= ~reported_[side - 1] & ~lacking_[side - 1];
    for (unsigned bit = 1; bit <= HolesField; bit <<= 1) {
        if (!(fields & bit)) continue;
        reported_[side - 1] |= bit;
        Finding f;
        f.kind = Finding::Kind::FieldNotGiven;
        f.path = sides_[side - 1].rootText;
        f.error = error;
        const QString why =
            error ? systemErrorText(error) : QStringLiteral("its manifest does not record them");
        f.text = QStringLiteral("Folder %1 cannot give all its %2 (first %3: %4): they were "
                                "not compared there")
                     .arg(side)
                     .arg(FieldNames::words(Field(bit)), shown, why);
        findings.push_back(std::move(f));
    }
}

QString FieldCheck::ownerName(uid_t uid) {
    const auto it = owners_.constFind(uid); // asked of the system once per number
    if (it != owners_.cend()) return *it;
    // An empty name is stored as well, so a number without a name is not looked up again.
    return *owners_.insert(uid, QString::fromLocal8Bit(systemUserName(uid)));
}

QString FieldCheck::groupName(gid_t gid) {
    const auto it = groupNames_.constFind(gid);
    if (it != groupNames_.cend()) return *it;
    return *groupNames_.insert(gid, QString::fromLocal8Bit(systemGroupName(gid)));
}

QString FieldCheck::aclName(const AclEntry& e, const GivenFields* given) {
    if (given) { // as its manifest recorded it, if it did
        // A name the manifest lacks stays empty and is not asked of this system, where the same
        // number may belong to someone else.
        const auto it = given->aclNames.find({e.tag, e.id});
        return it == given->aclNames.end() ? QString() : QString::fromStdString(it->second);
    }
    return e.tag == 0x02 ? ownerName(e.id) : groupName(e.id);
}

std::tuple<bool, QString, QString> FieldCheck::aclTexts(const Acl& acl1, const GivenFields* given1,
                                                        const Acl& acl2,
                                                        const GivenFields* given2) {
    // As the owner: the same ids, and the same names where both sides give one.
    bool named = true; // every user and group named has a name
    const auto namesOf = [&](const Acl& acl, const GivenFields* given) {
        std::vector<QString> names;
        for (const AclEntry& e : acl) {
            // An entry that names nobody still gets an empty string, which keeps names and entries
            // at the same index.
            names.push_back(namesSomeone(e) ? aclName(e, given) : QString());
            if (namesSomeone(e) && names.back().isEmpty()) named = false;
        }
        return names;
    };
    const std::vector<QString> names1 = namesOf(acl1, given1), names2 = namesOf(acl2, given2);
    bool same = acl1 == acl2;
    // An empty name on either side proves nothing, so equal ids then count as the same. Both lists
    // have one length here, since same starts from equal ACLs.
    for (std::size_t i = 0; same && i < acl1.size(); ++i)
        same = names1[i].isEmpty() || names2[i].isEmpty() || names1[i] == names2[i];
    if (same) return {true, {}, {}};
    // A named entry by its name ("user:bob:r-x") where every one has a name on both sides,
    // else by its number too ("user:bob(1001):r-x"), as the owner is shown; and by its
    // number too where the names alone would read the same.
    const auto text = [](const Acl& acl, const std::vector<QString>& names, bool numbers) {
        if (acl.empty()) return QStringLiteral("none");
        QStringList parts;
        for (std::size_t i = 0; i < acl.size(); ++i) {
            QString part = QString::fromStdString(aclText({acl[i]}));
            if (!names[i].isEmpty()) {
                // In user:1001:r-x the id runs from 5 to 9; replacing it gives user:bob:r-x, or
                // user:bob(1001):r-x with numbers.
                const qsizetype from = part.indexOf(u':') + 1, to = part.indexOf(u':', from);
                part.replace(from, to - from,
                             numbers ? QStringLiteral("%1(%2)").arg(names[i]).arg(acl[i].id)
                                     : names[i]);
            }
            parts << part;
        }
        return parts.join(u',');
    };
    QString text1 = text(acl1, names1, !named), text2 = text(acl2, names2, !named);
    // With bob as 1001 on one side and 1002 on the other, both texts would read user:bob:r-x, and
    // the finding would show no difference.
    if (named && text1 == text2) {
        text1 = text(acl1, names1, true);
        text2 = text(acl2, names2, true);
    }
    return {false, text1, text2};
}

// Device and inode identify a file that has other links. An entry that could not be read, a folder
// or a file with a single link gets an empty key and joins no group.
FieldCheck::Key FieldCheck::keyOf(const EntryFields& e) {
    if (!e.ok || e.isFolder() || e.nlink < 2) return {};
    return {e.dev, e.ino, true};
}

bool FieldCheck::linksOfGroup(int side, const Key& own, const Key& other, const QString& shown,
                              const QString& path, const QString& otherPath,
                              std::vector<Finding>& findings) {
    if (!own.some) return true;
    // The first entry met of an inode stands for its group, together with its counterpart's key.
    // Comparing later members with it alone is enough: if each equals the first, they all equal
    // each other.
    auto [it, first] = groups_[side - 1].try_emplace(own, Group{shown, other});
    if (first) return true;
    const Group& g = it->second;
    // One inode here; there the same one only when both counterparts share theirs.
    if (g.other.some && g.other == other) return true;
    Finding f;
    f.kind = Finding::Kind::HardLinksDiffer;
    f.path = path;
    f.otherPath = otherPath;
    f.text = QStringLiteral("File %1 and %2 are one file (hard links) in folder %3, two in "
                            "folder %4")
                 .arg(g.firstShown, shown)
                 .arg(side)
                 .arg(3 - side);
    findings.push_back(std::move(f));
    return false;
}

bool FieldCheck::compareRoots(std::vector<Finding>& findings) {
    // Folders given by the user have no parent folder in the pair, so their whole text goes into
    // full, and the encoded form into name for the system calls.
    Pair pair;
    pair.roots = pair.folder = true;
    Where* where[2] = {&pair.entry1, &pair.entry2};
    for (int i = 0; i < 2; ++i) {
        where[i]->full = sides_[i].rootText;
        where[i]->name = FileNames::encode(sides_[i].rootText).toStdString();
    }
    if (sides_[0].root) pair.given1 = &*sides_[0].root;
    if (sides_[1].root) pair.given2 = &*sides_[1].root;
    return comparePair(pair, findings);
}

bool FieldCheck::comparePair(const Pair& pair, std::vector<Finding>& findings) {
    // The result is whether this call added findings. A field first found missing at this pair
    // counts as well, though the same gap adds nothing at later pairs.
    const std::size_t before = findings.size();
    // A folder named is followed, and has no hard links or holes.
    const unsigned asked = pair.roots
                               ? request_.fields & ~(LinksField | HardLinksField | HolesField)
                               : request_.fields;
    EntryFields e[2];
    const Where* where[2] = {&pair.entry1, &pair.entry2};
    // Narrowed below by what either entry cannot give; a field is compared only while its bit is
    // still set, so a gap never shows as a difference.
    unsigned usable = asked & ~lacking_[0] & ~lacking_[1];
    const GivenFields* given[2] = {pair.given1, pair.given2};
    const EntryFields* read[2] = {pair.read1, pair.read2};
    // A copy for this pair: a coarser file system mounted below the root must not loosen the
    // comparison elsewhere.
    std::int64_t timeUnit = timeUnitNs_;
    for (int i = 0; i < 2; ++i) {
        if (!sides_[i].local) {
            // What the manifest's line records; the rest it cannot give.
            // Without keywords of its own, an entry has none of the comment lines' fields.
            const unsigned recorded =
                given[i] ? given[i]->recorded | LinksField : LinksField | CommentFields;
            if (given[i]) {
                e[i] = given[i]->fields;
            } else {
                // An entry without keywords has only its type to offer; the remaining fields keep
                // their defaults and are taken out of usable below.
                e[i].ok = true;
                e[i].mode = pair.folder ? S_IFDIR : S_IFREG; // a link is always given
            }
            if (const unsigned missing = asked & ~lacking_[i] & ~recorded) {
                // Its writer could not read them, or was not asked for them.
                const unsigned unread = given[i] ? missing & given[i]->notGiven : 0;
                if (unread)
                    notGiven(i + 1, unread, given[i]->notGivenError, where[i]->shown(), findings);
                notGiven(i + 1, missing & ~unread, 0, where[i]->shown(), findings);
                usable &= ~missing;
            }
            continue;
        }
        // Fields the caller has read already are used as they are, which spares a second reading.
        if (read[i])
            e[i] = *read[i];
        else
            readEntryFields(where[i]->dir, where[i]->name.c_str(), asked & ~lacking_[i], e[i]);
        if (!e[i].ok) {
            notGiven(i + 1, asked, e[i].error, where[i]->shown(), findings);
            // Nothing of this pair is compared any more, but the loop goes on so that the other
            // side can still report its own gaps.
            usable = 0;
            continue;
        }
        if (e[i].failed) {
            notGiven(i + 1, e[i].failed & asked, e[i].fieldError, where[i]->shown(), findings);
            // Only the failed fields drop out; what was read is still compared.
            usable &= ~e[i].failed;
        }
        if (!e[i].isLink()) { // something mounted below that keeps less
            const FileSystemFields& there = systems_[i].at(
                e[i].dev, [w = where[i]] { return FileNames::encode(w->path()).toStdString(); });
            if (const unsigned less = there.lacking & asked & ~lacking_[i]) {
                notGiven(i + 1, less, there.reason, where[i]->shown(), findings);
                usable &= ~less;
            }
            timeUnit = std::max(timeUnit, there.timeUnitNs);
        }
    }
    const EntryFields &a = e[0], &b = e[1];
    const QString named =
        pair.roots
            ? QStringLiteral("Folders %1 and %2").arg(pair.entry1.shown(), pair.entry2.shown())
            : entryWord(a) + u' ' + pair.entry1.shown();
    const auto add = [&](Finding::Kind kind, const QString& what) {
        findings.push_back(fieldFinding(kind, pair, named + QStringLiteral(": ") + what));
    };
    // A link and something else have no fields worth setting side by side, so this finding stands
    // alone and ends the pair, before its hard links are recorded.
    if ((usable & LinksField) && a.isLink() != b.isLink()) {
        findings.push_back(fieldFinding(Finding::Kind::LinkKindDiffers, pair,
                                        kindMismatch(kindOf(a), kindOf(b), pair.entry1.shown())));
        return false;
    }
    const bool links = a.isLink() && b.isLink();
    // Two links skip the mode, as Linux does not use the permission bits of a link itself.
    if ((usable & ModeField) && !links && (a.mode & 07777) != (b.mode & 07777))
        add(Finding::Kind::ModeDiffers,
            QStringLiteral("mode %1 against %2").arg(modeText(a.mode), modeText(b.mode)));
    if (usable & OwnerField) {
        const auto differ = [&](const char* what, QString name1, QString name2, unsigned id1,
                                unsigned id2) {
            // Equal ids pass unless both names are known and differ: 1000 as bob against 1000 as
            // alice is still reported.
            if (id1 == id2 && (name1.isEmpty() || name2.isEmpty() || name1 == name2)) return;
            // Numbers are added where the names do not tell the sides apart: bob (1000) against
            // bob (1001), or 1000 against bob (1001) when one has no name. Two different names
            // stand alone.
            if (name1.isEmpty() || name2.isEmpty() || name1 == name2) {
                name1 = name1.isEmpty() ? QString::number(id1)
                                        : name1 + QStringLiteral(" (%1)").arg(id1);
                name2 = name2.isEmpty() ? QString::number(id2)
                                        : name2 + QStringLiteral(" (%1)").arg(id2);
            }
            add(Finding::Kind::OwnerDiffers,
                QStringLiteral("%1 %2 against %3").arg(QLatin1String(what), name1, name2));
        };
        // A name the manifest recorded goes before the one this system has for the number.
        const auto name = [](const std::string& recorded, QString asked) {
            return recorded.empty() ? asked : QString::fromStdString(recorded);
        };
        differ("owner", name(a.ownerName, ownerName(a.uid)), name(b.ownerName, ownerName(b.uid)),
               a.uid, b.uid);
        differ("group", name(a.groupName, groupName(a.gid)), name(b.groupName, groupName(b.gid)),
               a.gid, b.gid);
    }
    if (usable & MtimeField) {
        // Both to whole units of the coarser side, then apart by more than the tolerance.
        const auto at = [unit = timeUnit](const EntryFields& x) {
            // Seconds times 1,000,000,000 can exceed 64 bits for far dates, hence the wider type.
            const __int128 ns = static_cast<__int128>(x.mtimeSec) * 1'000'000'000 + x.mtimeNsec;
            // Division rounds towards zero, so a negative remainder takes one more off: with a
            // unit of one second, -1 ns falls to -1 s and not to 0. 10.9 s and 10.2 s both fall to
            // 10 s and leave no gap. The unit must be above zero.
            const __int128 down = ns / unit - (ns % unit < 0 ? 1 : 0);
            return down * unit;
        };
        const __int128 gap = at(a) > at(b) ? at(a) - at(b) : at(b) - at(a);
        // A gap of exactly the tolerance still passes.
        if (gap > request_.mtimeToleranceNs)
            add(Finding::Kind::MtimeDiffers,
                QStringLiteral("modified %1 against %2 (UTC)")
                    .arg(timeText(a.mtimeSec, a.mtimeNsec), timeText(b.mtimeSec, b.mtimeNsec)));
    }
    if ((usable & LinksField) && links && a.linkTarget != b.linkTarget)
        add(Finding::Kind::LinkTargetDiffers,
            QStringLiteral("target %1 against %2")
                .arg(bytesText(a.linkTarget), bytesText(b.linkTarget)));
    if ((usable & XattrsField) && a.xattrs != b.xattrs) {
        QStringList parts;
        std::size_t i = 0, j = 0;
        // Merges two lists that must both be sorted by name. With user.a, user.c against user.b,
        // user.c it gives user.a only in folder 1, user.b only in folder 2, and user.c as another
        // value if its bytes differ.
        while (i < a.xattrs.size() || j < b.xattrs.size()) {
            if (j == b.xattrs.size() ||
                (i < a.xattrs.size() && a.xattrs[i].first < b.xattrs[j].first)) {
                parts << bytesText(a.xattrs[i++].first) + QStringLiteral(" only in folder 1");
            } else if (i == a.xattrs.size() || b.xattrs[j].first < a.xattrs[i].first) {
                parts << bytesText(b.xattrs[j++].first) + QStringLiteral(" only in folder 2");
            } else {
                if (a.xattrs[i].second != b.xattrs[j].second)
                    parts << bytesText(a.xattrs[i].first) + QStringLiteral(" has another value");
                ++i;
                ++j;
            }
        }
        add(Finding::Kind::XattrsDiffer,
            QStringLiteral("extended attributes differ: ") + parts.join(QStringLiteral(", ")));
    }
    if (usable & AclField) {
        const auto compare = [&](const char* what, const Acl& acl1, const Acl& acl2) {
            // A null given makes aclTexts ask this system for the names, as a local side needs.
            const auto [same, text1, text2] = aclTexts(acl1, given[0], acl2, given[1]);
            if (!same)
                add(Finding::Kind::AclDiffers,
                    QStringLiteral("%1 %2 against %3").arg(QLatin1String(what), text1, text2));
        };
        compare("ACL", a.aclAccess, b.aclAccess);
        compare("default ACL", a.aclDefault, b.aclDefault);
    }
    // A manifest's file is sparse where its lines say so, else all data.
    const auto sparse = [&](int i) {
        // For a local file this only compares allocated blocks with the size, which costs no open;
        // the real layout is read below.
        return sides_[i].local ? e[i].maybeSparse() : given[i] && given[i]->sparse;
    };
    // Layouts are compared only for equal contents, and only if one side may have holes: two files
    // that are all data need no reading.
    if ((usable & HolesField) && pair.contentsSame && a.isRegular() && b.isRegular() &&
        (sparse(0) || sparse(1))) {
        DataLayout layout[2];
        bool read = true;
        const std::uint64_t size = std::max(a.size, b.size); // equal contents, one size
        for (int i = 0; i < 2 && read; ++i)
            if (!sides_[i].local) {
                // A manifest's file that is not sparse is one range over its whole size. An empty
                // one keeps an empty layout, which is also what readDataLayout gives for size 0.
                if (sparse(i))
                    layout[i] = given[i]->layout;
                else if (size)
                    layout[i] = {{0, size}};
            } else if (!readDataLayout(where[i]->dir, where[i]->name.c_str(), layout[i])) {
                // errno still has to be the one readDataLayout left, so nothing may be called in
                // between.
                notGiven(i + 1, HolesField, errno, where[i]->shown(), findings);
                read = false;
            }
        if (read && layout[0] != layout[1])
            add(Finding::Kind::HolesDiffer, QStringLiteral("data and holes differ: %1 against %2")
                                                .arg(layoutText(layout[0]), layoutText(layout[1])));
    }
    if (usable & HardLinksField) {
        // Side 1 is checked at once. Side 2 is only noted here, its own key first, because
        // compareLinks2 reports it separately and has no fields of its own to build the keys from.
        const Key own = keyOf(a), other = keyOf(b);
        if (own.some)
            linksOfGroup(1, own, other, pair.entry1.shown(), pair.entry1.path(), pair.entry2.path(),
                         findings);
        if (other.some) keys2_.insert(pair.entry2.path(), {other, own});
    }
    return findings.size() == before;
}

bool FieldCheck::compareLinks2(const Pair& pair, std::vector<Finding>& findings) {
    if (keys2_.isEmpty()) return true; // no entry of side 2 met so far has other links
    // Finds the entry only under the same path text that comparePair stored. One without a stored
    // key has no other links and passes.
    const auto it = keys2_.constFind(pair.entry2.path());
    if (it == keys2_.cend()) return true;
    const std::size_t before = findings.size();
    // The sides are swapped: the group is that of side 2, and the stored counterpart is the key
    // from side 1.
    linksOfGroup(2, it->first, it->second, pair.entry2.shown(), pair.entry2.path(),
                 pair.entry1.path(), findings);
    return findings.size() == before;
}
