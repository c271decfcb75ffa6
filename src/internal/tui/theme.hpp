#pragma once

namespace tui {}
