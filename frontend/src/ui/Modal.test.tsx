// @vitest-environment happy-dom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { anyDialogOpen, Modal, openDialogCount } from './Modal';

function Page() {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOuter(true)}>
        open
      </button>
      <input aria-label="behind" />
      {outer && (
        <Modal title="বাইরের" onClose={() => setOuter(false)}>
          <input aria-label="first" />
          <button type="button" data-autofocus onClick={() => setInner(true)}>
            inner
          </button>
        </Modal>
      )}
      {inner && (
        <Modal title="ভিতরের" onClose={() => setInner(false)}>
          <button type="button">ok</button>
        </Modal>
      )}
    </>
  );
}

describe('the modal', () => {
  it('counts open dialogs, keeps the focus in the top one, and gives it back on closing', () => {
    render(<Page />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    expect(openDialogCount()).toBe(1);
    const innerBtn = screen.getByText('inner');
    expect(document.activeElement).toBe(innerBtn);

    // Tab cycles inside; focus pushed to the page behind comes back.
    fireEvent.keyDown(innerBtn, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByLabelText('first'));
    act(() => screen.getByLabelText('behind').focus());
    expect(screen.getAllByRole('dialog')[0].contains(document.activeElement)).toBe(true);

    fireEvent.click(innerBtn);
    expect(openDialogCount()).toBe(2);
    const ok = screen.getByText('ok');
    expect(document.activeElement).toBe(ok);
    // Escape closes only the top dialog, and the focus returns to what opened it.
    fireEvent.keyDown(ok, { key: 'Escape' });
    expect(openDialogCount()).toBe(1);
    expect(document.activeElement).toBe(innerBtn);
    fireEvent.keyDown(innerBtn, { key: 'Escape' });
    expect(anyDialogOpen()).toBe(false);
    expect(document.activeElement).toBe(opener);
    expect(document.body.style.overflow).toBe('');
  });
});
