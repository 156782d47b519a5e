/*
 * Defines Notifier's virtual destructor out of line, in this file.
 */
#include "notify/notifier.h"

namespace ostrel::notify {

Notifier::~Notifier() = default;

}  // namespace ostrel::notify
