#pragma once
// The data folder and the three record files: settings, profiles, account.

#include "config/account.hpp"
#include "config/paths.hpp"
#include "config/profile.hpp"
#include "config/record.hpp"
#include "config/settings.hpp"
