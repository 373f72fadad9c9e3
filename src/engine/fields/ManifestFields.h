#pragma once

#include "EntryFields.h"
#include "engine/EntryFacts.h"
#include "engine/ManifestKeywords.h"

#include <string>

// The fields beyond contents as a manifest records them, with mtree's own keywords: mode,
// uid, gid, uname, gname and time; links are recorded as links (type=link link=...).
struct GivenFields {
    EntryFields fields;
    unsigned recorded = 0; // the fields the entry's line gives
};

// What an entry's keywords give; false when they give none of the fields and it is no link.
bool givenByKeywords(const Manifest::Keywords& k, const EntryFacts& facts, GivenFields& out);
// The keywords of the fields a manifest's line recorded, as they were given.
void appendGivenKeywords(std::string& out, const GivenFields& given);
// The keywords of the fields asked (those a manifest records) for an entry read here.
void appendFieldKeywords(std::string& out, const EntryFields& fields, unsigned asked);
