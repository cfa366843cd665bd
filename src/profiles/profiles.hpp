#pragma once
// What the Play, Profiles and Settings pages know without drawing anything.

#include "profiles/choice.hpp"
#include "profiles/content.hpp"
#include "profiles/deletion.hpp"
#include "profiles/edit.hpp"
#include "profiles/pictures.hpp"
#include "profiles/play.hpp"
#include "profiles/settings_rules.hpp"
