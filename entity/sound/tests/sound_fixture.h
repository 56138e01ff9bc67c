#pragma once
// What the sound tests stand on: a scratch data folder under the file manager, the entity registry,
// the recording sound layer with a few defined sounds, and a reader of "sound_groups:" text.

#include <gtest/gtest.h>

#include <string>

#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/sound/sound_group.h"
#include "hwl/sound/testing/aud_double.h"

namespace zv::testing_support {

class sound_test : public reader_test {
protected:
  sound_test() {
    for (const char* name : {"STEP1", "STEP2", "STEP3", "STEP4", "GRUNT"}) aud.define_sound(name);
    aud.define_sound("BROKEN", false);
    zv_srand(11);
  }

  // The groups of a "sound_groups:" section body (the text after the section word).
  node_vector<sound_group> groups_of(const std::string& body) {
    const std::string name = write_case(body);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    node_vector<sound_group> out;
    read_sound_groups(file, out);
    return out;
  }
  // One group of n sounds STEP1..STEPn (freq 1) with that history.
  sound_group group_of(int n, int history) {
    std::string body = "soundgrp: name G history " + std::to_string(history) + "\n";
    for (int i = 1; i <= n; ++i) body += "  sound: file sfx\\step" + std::to_string(i) + ".wav chunkend\n";
    body += "chunkend\nchunkend\n";
    return groups_of(body).at(0);
  }

  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  aud_double aud;
};

}  // namespace zv::testing_support
