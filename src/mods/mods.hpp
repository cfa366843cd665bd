#pragma once
// The mod catalogue at a glance: records and readers, requests, version choice,
// installation and the job bodies the Mods page starts.

#include "mods/install.hpp"  // install_project_version, install_with_dependencies, ensure_vulkanmod
#include "mods/jobs.hpp"     // search_job, categories_job, project_page_job, project_versions_job, install jobs
#include "mods/readers.hpp"  // json_str, parse_string_list, parse_modrinth_* / parse_curseforge_*
#include "mods/records.hpp"  // CatalogSource, SortOrder, SearchQuery, ProjectHit, ModVersion, Category, ProjectPage
#include "mods/requests.hpp" // search_projects, fetch_categories, project_page, project_versions, curseforge_*
#include "mods/version_choice.hpp" // is_version_compatible, pick_best_version
