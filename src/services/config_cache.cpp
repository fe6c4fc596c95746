/*
 * Answers from the map under the lock, otherwise reads with the lock released and stamps the entry
 * after the read, replacing what another caller stored.
 */
#include "services/config_cache.hpp"

namespace vam {

Result<RconConfig> ConfigCache::get_rcon_config(const std::string& install_path) {
    {
        std::lock_guard l(m_);
        auto it = entries_.find(install_path);
        if (it != entries_.end() && now_() - it->second.stored_at < kTimeToLive) return it->second.config;
    }
    VAM_TRY(auto config, read_rcon_config(install_path));
    std::lock_guard l(m_);
    entries_[install_path] = Entry{config, now_()};
    return config;
}

}  // namespace vam
