// The sync engine: keeps the local store and the server in step. A cycle
// pulls what changed, seeds an empty product table, refreshes branches and
// categories, pushes the queued sales and mutations as one timeline in the
// order the shop made them (runs of 50) and pulls again when the push changed
// something. The scheduler decides when cycles run; the account binding
// check keeps one account's data from another's. One module per part under
// sync-engine/; this file gathers them.
export type { BindingWarning, SyncPhase } from './sync-types';
export { EV_BINDING_WARNING } from './events';
export * from './sync-engine/shared';
export * from './sync-engine/pull';
export * from './sync-engine/push';
export * from './sync-engine/cycle';
export * from './sync-engine/binding';
export * from './sync-engine/scheduler';
