#pragma once
// Every component type the scene documents may name (and the standard facet kinds).

namespace quillo {

class Registry;
void register_all(Registry& r);

// Each subsystem registers its own components.
void register_state(Registry& r);
void register_startup(Registry& r);
void register_accounts(Registry& r);
void register_checkpoints(Registry& r);
void register_window_world(Registry& r);
void register_vocabulary(Registry& r);
void register_activities(Registry& r);
void register_pieces(Registry& r);

}  // namespace quillo
