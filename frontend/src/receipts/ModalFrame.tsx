// The receipt and return dialogs: the program's one modal in the receipts' look.

import type { ReactNode } from 'react';
import { Modal } from '../ui/Modal';

const CLASSES = {
  overlay: 'rc-overlay',
  dialog: 'rc-dialog',
  wide: 'rc-wide',
  head: 'rc-dialog-head',
  close: 'rc-x',
  body: 'rc-dialog-body',
};

export function ModalFrame(props: { title: ReactNode; onClose: () => void; children: ReactNode; wide?: boolean; busy?: boolean; labelId?: string }) {
  return (
    <Modal title={props.title} onClose={props.onClose} wide={props.wide} closeDisabled={props.busy} classes={CLASSES}>
      {props.children}
    </Modal>
  );
}
