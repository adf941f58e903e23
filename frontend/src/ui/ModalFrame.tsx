// The program's one modal in the framed look of the receipt, return and back-office dialogs.

import type { ReactNode } from 'react';
import { Modal } from './Modal';

const CLASSES = {
  overlay: 'rc-overlay',
  dialog: 'rc-dialog',
  wide: 'rc-wide',
  head: 'rc-dialog-head',
  close: 'rc-x',
  body: 'rc-dialog-body',
};

export function ModalFrame(props: {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
  busy?: boolean;
  labelId?: string;
}) {
  return (
    <Modal title={props.title} onClose={props.onClose} wide={props.wide} closeDisabled={props.busy} classes={CLASSES}>
      {props.children}
    </Modal>
  );
}
