import { defineConfig } from 'vitest/config';

// `make bench` runs these: whole flows timed once against the real core and a
// real devcloud on loopback, printed as figures (never asserted as tests).
export default defineConfig({
  test: { environment: 'node', include: ['bench/**/*.run.ts'], testTimeout: 900_000, hookTimeout: 300_000, fileParallelism: false },
});
