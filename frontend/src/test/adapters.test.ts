import { test, expect } from 'vitest';
import { startDevcloud, devcloudAvailable } from './devcloud';
import { startStdioCore, nuvarkBin, missingCommands } from './stdio-core';

test.skipIf(!devcloudAvailable())(
  'devcloud starts and signs in',
  async () => {
    const dc = await startDevcloud();
    try {
      const { token, user } = await dc.login();
      expect(token).toBeTruthy();
      expect(user.id).toBeGreaterThan(0);
    } finally {
      await dc.stop();
    }
  },
  30000,
);

test.skipIf(!nuvarkBin())('stdio core answers', async () => {
  const core = startStdioCore();
  try {
    await expect(core.invoke('db_init')).resolves.toBeNull();
    await expect(core.invoke('no_such_cmd')).rejects.toMatch(/not found/);
    expect(missingCommands(['db_init', 'no_such_cmd'])).toEqual(['no_such_cmd']);
  } finally {
    await core.close();
  }
});
