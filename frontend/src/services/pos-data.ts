// The POS data module: every data operation a screen calls, each with one
// routing rule — always local, local with a server merge, server with a local
// fallback in offline mode, server only, or server online and a queued
// mutation offline. Reads pass through the screen-data cache; writes drop
// the entries they make stale. One module per area under pos-data/; this
// file gathers them so screens import one place.
export * from './pos-data/types';
export * from './pos-data/texts';
export * from './pos-data/cache-groups';
export * from './pos-data/product-reads';
export * from './pos-data/invoice-ops';
export * from './pos-data/back-office-reads';
export * from './pos-data/writes';
export * from './pos-data/online-only';
