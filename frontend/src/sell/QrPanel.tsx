// The gateway's QR for a bKash or Nagad payment, and its state while the
// customer pays from the phone.

import QRCode from 'qrcode';
import { useEffect, useState } from 'react';
import type * as data from './data';
import type { PaymentMethod } from './types';

export function QrPanel(props: {
  method: PaymentMethod;
  payment: data.GatewayPayment | null;
  onSimulate: () => void;
  onManual: () => void;
}) {
  const [img, setImg] = useState('');
  const url = props.payment?.payment_url ?? '';
  useEffect(() => {
    if (!url) {
      setImg('');
      return;
    }
    QRCode.toDataURL(url, { width: 180, errorCorrectionLevel: 'M' })
      .then(setImg)
      .catch(() => setImg(''));
  }, [url]);
  const name = props.method === 'bkash' ? 'bKash' : 'Nagad';
  return (
    <div className="sell-qr">
      <h3>QR স্ক্যান পেমেন্ট</h3>
      <p>গ্রাহক ফোন দিয়ে স্ক্যান করে {name}-এ পেমেন্ট করবে — টাকা আপনার মার্চেন্ট অ্যাকাউন্টে যাবে।</p>
      {img ? <img src={img} width={180} height={180} alt="QR" /> : <p>নিচে «QR তৈরি করুন» চাপুন</p>}
      {props.payment?.status === 'pending' && <p>পেমেন্টের অপেক্ষা…</p>}
      {props.payment?.status === 'paid' && <p className="sell-ok">পেমেন্ট সফল</p>}
      {props.payment?.mock && props.payment.status === 'pending' && (
        <button type="button" className="sell-btn" onClick={props.onSimulate}>
          টেস্ট পেমেন্ট সম্পন্ন
        </button>
      )}
      <button type="button" className="sell-link" onClick={props.onManual}>
        ম্যানুয়াল TrxID দিয়ে চালিয়ে যান
      </button>
    </div>
  );
}
