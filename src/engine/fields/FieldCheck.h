#pragma once

#include "EntryFields.h"
#include "FileSystemFields.h"
#include "ManifestFields.h"
#include "engine/run/Finding.h"
#include "filter/FieldRequest.h"

#include <QHash>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

// The fields beyond contents that a run compares (FieldRequest), for both ways of walking:
// each matched pair is read afresh on both sides when the walk reaches it, so nothing is
// kept per entry but the entries that have other hard links. Differences are findings of
// pass 1; the hard links of side 2 are pass 2's. A field that a side cannot give is said
// once per side and per field, and not compared there.
class FieldCheck {
public:
    struct Side {
        QString rootText; // as typed
        bool local;       // a folder here, read afresh; else a manifest (or a far side's)
        // A manifest's own account of the fields it records ("# fields"); none: each
        // entry's keywords tell.
        std::optional<unsigned> recorded = std::nullopt;
        // What its writer's file system could not give at all, and why.
        unsigned cannotGive = 0;
        int cannotGiveError = 0;
        std::int64_t timeUnitNs = 1;                    // how coarse the times it gives are
        std::optional<GivenFields> root = std::nullopt; // what it records of its top folder
    };
    // One entry, where it lies: in dir (a folder's descriptor, or AT_FDCWD with a path).
    // Its full path is made only when a finding names it: the whole path, or a folder's
    // path (with its delimiter) and the entry's name.
    struct Where {
        int dir = -100; // AT_FDCWD
        std::string name;
        QString full;
        const QString* folder = nullptr;
        std::u16string_view leaf;
        int rootLength = 0; // code units of the path before the name below the root

        QString path() const;
        QString shown() const; // its name below the root, quoted
    };
    struct Pair {
        Where entry1, entry2;
        bool folder = false;
        bool contentsSame = false; // files whose contents were found equal
        // What a manifest side records of the entry, if anything.
        const GivenFields* given1 = nullptr;
        const GivenFields* given2 = nullptr;
        // A folder side's fields read ahead of the walk (FieldReads), else read now.
        const EntryFields* read1 = nullptr;
        const EntryFields* read2 = nullptr;
        bool roots = false; // the two folders named: followed, and named by their texts
    };

    enum class Kind { File, Folder, Link };
    // The text of a pair whose kinds differ, one of them a link kept as one: "Link 'l': a
    // symbolic link against a folder". shown: the entry's name below the root, quoted.
    static QString kindMismatch(Kind kind1, Kind kind2, const QString& shown);
    // A manifest's links, in a run that follows links: what they lead to it does not record.
    static Finding linksNotFollowed(int side, const QString& rootText);

    FieldCheck(const FieldRequest& request, Side side1, Side side2);
    const FieldRequest& request() const { return request_; }

    // What a side cannot give at all, for the start of pass 1.
    std::vector<Finding> sideFindings() const;
    // Then the two folders named, against each other: "Folders '/a' and '/b': mode 0755
    // against 0700". False when they differ (or could not give a field).
    bool compareRoots(std::vector<Finding>& findings);
    // Pass 1 over a matched pair: its differences (and what it could not give) are added
    // to findings; false when there was any.
    bool comparePair(const Pair& pair, std::vector<Finding>& findings);
    // Pass 2 over the same pair: side 2's hard links against side 1's.
    bool compareLinks2(const Pair& pair, std::vector<Finding>& findings);
    // Whether pass 1 met an entry of side 2 with other hard links: else pass 2 has none.
    bool anyLinks2() const { return !keys2_.isEmpty(); }
    // The fields each side was said to be unable to give so far, for a run that goes on
    // from a checkpoint and must not say them again.
    using Said = std::array<unsigned, 2>;
    Said said() const { return {reported_[0], reported_[1]}; }
    void setSaid(const Said& said);

private:
    struct Key {
        dev_t dev = 0;
        ino_t ino = 0;
        bool some = false; // the entry has other links
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<ino_t>()(k.ino) ^ k.dev; }
    };
    struct Group {
        QString firstShown; // the first member met
        Key other;          // its counterpart's inode on the other side
    };
    static Key keyOf(const EntryFields& e);
    // why: the system's error number, or 0 for a manifest that does not record them.
    void notGiven(int side, unsigned fields, int error, const QString& shown,
                  std::vector<Finding>& findings);
    void lack(int side, unsigned fields, int error);
    bool linksOfGroup(int side, const Key& own, const Key& other, const QString& shown,
                      const QString& path, const QString& otherPath,
                      std::vector<Finding>& findings);
    QString ownerName(uid_t uid);
    QString groupName(gid_t gid);
    // The name of the user or group an ACL entry names: as a manifest side recorded it
    // (given), else this system's; empty for none.
    QString aclName(const AclEntry& e, const GivenFields* given);
    // Whether two ACLs are the same, and else their texts.
    std::tuple<bool, QString, QString> aclTexts(const Acl& acl1, const GivenFields* given1,
                                                const Acl& acl2, const GivenFields* given2);

    FieldRequest request_;
    Side sides_[2];
    static constexpr int FieldCount = 8;
    unsigned lacking_[2] = {0, 0};       // fields a side cannot give at all
    int lackReason_[2][FieldCount] = {}; // why, by field (0: a manifest not asked for it)
    unsigned reported_[2] = {0, 0};      // fields said to be missing on a side
    std::int64_t timeUnitNs_ = 1;        // the coarser side's time resolution
    FileSystemsMet systems_[2];          // a folder side's, from its root down
    std::unordered_map<Key, Group, KeyHash> groups_[2];
    // Side 2's entries with other links, by path, and their counterparts': for pass 2.
    QHash<QString, std::pair<Key, Key>> keys2_;
    QHash<uid_t, QString> owners_;
    QHash<gid_t, QString> groupNames_;
};
