// @vitest-environment happy-dom
// Choosing a backup file and restoring it, as the owner meets it on screen.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { TEXT_NOT_JSON_NAME, TEXT_OLD_BACKUP } from '../../services/pos-data/backup';

const restore = vi.fn();
vi.mock('../../services/pos-data/backup', async (orig) => ({
  ...(await orig<typeof import('../../services/pos-data/backup')>()),
  restorePosBackup: (...args: unknown[]) => restore(...args),
}));

const { BackupScreen } = await import('./BackupScreen');

function pick(name: string, body: unknown) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  const input = screen.getByTestId('backup-file') as HTMLInputElement;
  fireEvent.change(input, { target: { files: [new File([text], name, { type: 'application/json' })] } });
}

const good = { format: 'nuvark-pos-backup', version: 2, ciphertext: 'abc' };

describe('backup screen', () => {
  beforeEach(() => {
    restore.mockReset();
    render(
      <MemoryRouter>
        <BackupScreen />
      </MemoryRouter>,
    );
  });

  it.each([
    ['backup.JSON', good, TEXT_NOT_JSON_NAME],
    ['old.json', { version: 1, products: [] }, TEXT_OLD_BACKUP],
  ])('refuses %s with its reason and keeps nothing chosen', async (name, body, message) => {
    pick(name, body);
    expect(await screen.findByText(message)).toBeTruthy();
    expect(screen.queryByText('✓ ফাইলটি রিস্টোরের জন্য প্রস্তুত')).toBeNull();
    expect((screen.getByRole('button', { name: 'রিস্টোর শুরু করুন' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('restores only after the tick, without transactions when that is off, and shows the summary', async () => {
    restore.mockResolvedValue({
      message: 'ব্যাকআপ থেকে পুনরুদ্ধার সম্পন্ন।',
      data: {
        products_created: 3,
        products_updated: 1,
        customers_created: 2,
        customers_updated: 0,
        suppliers_created: 0,
        suppliers_updated: 0,
        expenses_created: 4,
        purchases_created: 5,
        invoices_created: 6,
      },
    });
    pick('shop.json', { ...good, version: '2' });
    expect(await screen.findByText('✓ ফাইলটি রিস্টোরের জন্য প্রস্তুত')).toBeTruthy();
    const start = screen.getByRole('button', { name: 'রিস্টোর শুরু করুন' }) as HTMLButtonElement;
    expect(start.disabled).toBe(true);
    fireEvent.click(screen.getByLabelText(/ক্রয় ও বিক্রয় লেনদেন রিস্টোর করুন/));
    fireEvent.click(screen.getByLabelText(/আমি নিশ্চিত/));
    expect(start.disabled).toBe(false);
    fireEvent.click(start);
    expect(await screen.findByText('রিস্টোর সফল হয়েছে — সারাংশ')).toBeTruthy();
    expect(restore).toHaveBeenCalledTimes(1);
    expect(restore.mock.calls[0][1]).toBe(false);
    expect(screen.getByText('+৩ নতুন / ১ আপডেট')).toBeTruthy();
    expect(screen.queryByText('বিক্রয় ইনভয়েস')).toBeNull();
    await waitFor(() => expect(screen.queryByText('✓ ফাইলটি রিস্টোরের জন্য প্রস্তুত')).toBeNull());
  });

  it('keeps the chosen file when the restore fails', async () => {
    restore.mockRejectedValue(new Error('সার্ভারে রিস্টোর ব্যর্থ হয়েছে।'));
    pick('shop.json', good);
    await screen.findByText('✓ ফাইলটি রিস্টোরের জন্য প্রস্তুত');
    fireEvent.click(screen.getByLabelText(/আমি নিশ্চিত/));
    fireEvent.click(screen.getByRole('button', { name: 'রিস্টোর শুরু করুন' }));
    expect(await screen.findByText('সার্ভারে রিস্টোর ব্যর্থ হয়েছে।')).toBeTruthy();
    expect(screen.getByText('✓ ফাইলটি রিস্টোরের জন্য প্রস্তুত')).toBeTruthy();
  });
});
